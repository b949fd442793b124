// The DOS text screen in the page: the end screen as the terminal gets it (code page 437
// already in UTF-8, colours as SGR sequences 30-37, 90-97 foreground, 40-47 background,
// 0 reset), and the program's plain console output as it comes.

// The text attributes' 16 colours as the VGA's default palette has them, in the ANSI order
// the end screen is written in (red, green, blue bits).
const kAnsiColours = ['#000000', '#aa0000', '#00aa00', '#aa5500', '#0000aa', '#aa00aa', '#00aaaa', '#aaaaaa',
                      '#555555', '#ff5555', '#55ff55', '#ffff55', '#5555ff', '#ff55ff', '#55ffff', '#ffffff'];

// WCAG's relative luminance and contrast ratio of two '#rrggbb' colours.
function luminance(hex) {
  const [r, g, b] = [1, 3, 5].map((i) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
export function contrast(a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// The VGA's darker colours on black are hard to read (red, blue, dark grey: under 4.5 to 1):
// the page lifts such a colour toward white, just as far as that ratio.
function readable(fg, bg) {
  let colour = fg;
  for (let t = 0; contrast(colour, bg) < 4.5 && t <= 1; t += 0.02) {
    colour = '#' + [1, 3, 5].map((i) => {
      const c = parseInt(fg.slice(i, i + 2), 16);
      return Math.round(c + (255 - c) * t).toString(16).padStart(2, '0');
    }).join('');
  }
  return colour;
}

export function renderAnsi(element, text) {
  element.textContent = '';
  let fg = 7, bg = 0;
  // The screen clear is a fresh element here.
  const parts = text.replace(/\x1b\[2J|\x1b\[H/g, '').split(/(\x1b\[[0-9;]*m)/);
  for (const part of parts) {
    const sgr = /^\x1b\[([0-9;]*)m$/.exec(part);
    if (sgr) {
      for (const p of sgr[1].split(';').map(Number)) {
        if (p === 0) { fg = 7; bg = 0; }
        else if (p >= 30 && p <= 37) fg = p - 30;
        else if (p >= 90 && p <= 97) fg = p - 90 + 8;
        else if (p >= 40 && p <= 47) bg = p - 40;
      }
      continue;
    }
    if (!part) continue;
    const span = document.createElement('span');
    span.style.color = readable(kAnsiColours[fg], kAnsiColours[bg]);
    span.style.backgroundColor = kAnsiColours[bg];
    span.textContent = part;
    element.appendChild(span);
  }
}
