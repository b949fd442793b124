// Fetching an edition: its file list, its data files, its program (a wasm file and the
// script around it), gzipped on the way, with progress, each kept once fetched. Every
// failure becomes one sentence a visitor can read (LoadError).

export class LoadError extends Error {}

const cache = new Map();  // url -> Promise of an ArrayBuffer

function httpReason(response) {
  return `the server answered ${response.status}${response.statusText ? ' ' + response.statusText : ''}`;
}

// The bytes at `url`, reporting each chunk's bytes to `progress(bytes)`; `what` names the
// file in the error ("The data file X").
function fetchBytes(url, what, progress) {
  if (cache.has(url)) {
    const bytes = cache.get(url);
    bytes.then((b) => progress(b.byteLength), () => {});
    return bytes;
  }
  const bytes = (async () => {
    let response;
    try {
      response = await fetch(url);
    } catch (error) {
      throw new LoadError(`${what} could not be fetched: the server did not answer (${error.message}).`);
    }
    if (!response.ok) throw new LoadError(`${what} is missing: ${httpReason(response)}.`);
    const reader = response.body.getReader();
    const chunks = [];
    let length = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      chunks.push(value);
      length += value.length;
      progress(value.length);
    }
    const all = new Uint8Array(length);
    let at = 0;
    for (const c of chunks) { all.set(c, at); at += c.length; }
    return all.buffer;
  })();
  cache.set(url, bytes);
  bytes.catch(() => cache.delete(url));
  return bytes;
}

// "NAME SIZE GZIPPED-SIZE" a line, "-" for a file with no gzipped copy (0 here).
function parseList(text, listName) {
  const files = [];
  for (const line of text.split('\n')) {
    if (!line.trim()) continue;
    const m = /^([A-Za-z0-9._-]+) (\d+) (\d+|-)$/.exec(line.trim());
    if (!m) throw new LoadError(`The list of the show's files (${listName}) is damaged.`);
    files.push({ name: m[1], size: Number(m[2]), packed: m[3] === '-' ? 0 : Number(m[3]) });
  }
  if (!files.length) throw new LoadError(`The list of the show's files (${listName}) is empty.`);
  return files;
}

const kPacked = typeof DecompressionStream === 'function';

// A file of the page, through its gzipped copy where the list names one (`packed`) and this
// browser can unpack it; the address fetched goes into `used`.
async function fetchFile(url, what, progress, used, packed) {
  let bytes;
  if (kPacked && packed) {
    try {
      bytes = await fetchBytes(url + '.gz', what, progress);
      used.push(url + '.gz');
    } catch (error) {
      if (!/ 404/.test(error.message)) throw error;
    }
  }
  if (!bytes) {
    used.push(url);
    return fetchBytes(url, what, progress);
  }
  const head = new Uint8Array(bytes, 0, Math.min(2, bytes.byteLength));
  if (head[0] !== 0x1f || head[1] !== 0x8b) return bytes;  // the server unpacked it already
  // Written and read by hand: a pipe's own promises would reject unheard on a damaged file.
  const unpack = new DecompressionStream('gzip');
  const writer = unpack.writable.getWriter();
  writer.write(new Uint8Array(bytes)).catch(() => {});
  writer.close().catch(() => {});
  try {
    const reader = unpack.readable.getReader();
    const chunks = [];
    for (let r; !(r = await reader.read()).done;) chunks.push(r.value);
    return await new Blob(chunks).arrayBuffer();
  } catch (error) {
    throw new LoadError(`${what} is damaged: it does not unpack (${error.message}).`);
  }
}

const compiled = new Map();  // program -> Promise of {wasm, scriptUrl, urls}

// Everything `program` (demo-sb, demo-gus) needs: {program, scriptUrl (its script, for the
// machine's worker), wasm: WebAssembly.Module, files: [{name, bytes}], urls: the addresses
// fetched}. `onProgress(done, total)` in bytes fetched.
export async function loadEdition(program, onProgress) {
  const listName = `data/${program}.txt`;
  const urls = [listName];
  const listBytes = await fetchBytes(listName, `The list of the show's files (${listName})`, () => {});
  const listed = parseList(new TextDecoder().decode(listBytes), listName);
  // The program's files first (in the page's folder), then the data files.
  const programFiles = [`${program}.wasm`, `${program}.js`].map((name) => listed.find((f) => f.name === name));
  if (programFiles.includes(undefined))
    throw new LoadError(`The list of the show's files (${listName}) does not name the program's files.`);
  const files = listed.filter((f) => !programFiles.includes(f));
  const bytesOf = (f) => (kPacked && f.packed ? f.packed : f.size);
  let done = 0;
  const total = listed.reduce((sum, f) => sum + bytesOf(f), 0);
  const progress = (n) => { done += n; onProgress(done, Math.max(total, done)); };
  onProgress(done, total);

  if (compiled.has(program)) {
    progress(programFiles.reduce((sum, f) => sum + bytesOf(f), 0));
  } else {
    const programUrls = [];
    const [wasmFile, scriptFile] = programFiles;
    const loading = Promise.all([
      fetchFile(wasmFile.name, `The program file ${wasmFile.name}`, progress, programUrls, wasmFile.packed),
      fetchFile(scriptFile.name, `The program file ${scriptFile.name}`, progress, programUrls, scriptFile.packed),
    ]).then(async ([wasmBytes, scriptBytes]) => {
      let wasm;
      try {
        wasm = await WebAssembly.compile(wasmBytes);
      } catch (error) {
        throw new LoadError(`The program file ${program}.wasm is damaged (${error.message}).`);
      }
      return { wasm, scriptUrl: URL.createObjectURL(new Blob([scriptBytes], { type: 'text/javascript' })),
               urls: programUrls };
    });
    compiled.set(program, loading);
    loading.catch(() => compiled.delete(program));
  }
  const data = files.map(async (f) => {
    const bytes = await fetchFile(`data/${f.name}`, `The data file ${f.name}`, progress, urls, f.packed);
    if (bytes.byteLength !== f.size)
      throw new LoadError(`The data file ${f.name} is damaged: it has ${bytes.byteLength} bytes, not ${f.size}.`);
    return { name: f.name, bytes };
  });
  const [{ wasm, scriptUrl, urls: programUrls }, ...loaded] = await Promise.all([compiled.get(program), ...data]);
  return { program, scriptUrl, wasm, files: loaded, urls: [...urls, ...programUrls] };
}

// The emscripten script of `program` defines one global factory function of this name.
export function exportName(program) {
  return 'Zephor' + program.split('-').map((w) => w[0].toUpperCase() + w.slice(1)).join('');
}
