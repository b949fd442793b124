// The Node edition's changes to emscripten's JavaScript run-time (linked with --js-library).
/* global mergeInto, LibraryManager, require */

mergeInto(LibraryManager.library, {
  // /dev/random finds its source on its first read, not when the file system starts: a show
  // never reads it, and loading Node's crypto for it cost every start a few milliseconds.
  $getRandomDevice: function () {
    let read;
    return function () {
      if (!read) {
        const crypto = require('crypto');
        read = () => crypto.randomBytes(1)[0];
      }
      return read();
    };
  },
});
