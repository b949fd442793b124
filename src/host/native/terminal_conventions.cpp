#include "host/native/terminal_conventions.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace host {

bool NoColourAsked() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour && *no_colour;
}

bool LocaleCharsetIsUtf8() {
  // The user's locale read on its own, leaving the process's (the C locale) as it is.
  locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return false;  // a locale that is not installed
  const char* charset = nl_langinfo_l(CODESET, user);
  bool utf8 = charset && (std::strcmp(charset, "UTF-8") == 0 || std::strcmp(charset, "utf8") == 0);
  freelocale(user);
  return utf8;
}

bool StandardStreamsShared() {
  struct stat out {
  }, err{};
  return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
         out.st_ino == err.st_ino;
}

}  // namespace host
