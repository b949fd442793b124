// A classic script, so that it runs where the page's modules do not: opened from the disk
// (Chromium blocks module scripts on file://), or a page script missing or damaged. Either way
// the start screen says so in a sentence, and its button does nothing.
'use strict';
window.addEventListener('load', () => {
  if (window.zephor) return;
  const form = document.getElementById('choices');
  form.addEventListener('submit', (e) => e.preventDefault());
  document.getElementById('start').disabled = true;
  const error = document.getElementById('error');
  error.textContent = location.protocol === 'file:'
    ? 'This page cannot run from the disk: the browser blocks its scripts there. ' +
      'Serve it with "make web-serve" and open the address that prints.'
    : "The page's scripts did not load (zephor-page.js or a file it needs is missing or damaged): " +
      'reload the page; if it stays so, the copy on this server is broken.';
  error.hidden = false;
});
