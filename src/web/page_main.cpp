// An edition in a web page: the page calls main with the host options and program words of
// the start screen's choices, and hears back the exit code and the end screen.
#include <emscripten.h>

#include <iostream>
#include <string>
#include <vector>

#include "host/session.h"
#include "web/page_front_end.h"

struct Edition;
const Edition& ProgramEdition();

namespace {

EM_JS(void, page_finished, (int code, const char* end_screen),
      { Module.ZephorPage.finished(code, UTF8ToString(end_screen)); });

int Run(const std::vector<std::string>& args) {
  const std::string program = ZEPHOR_PROGRAM;
  host::Options options;
  try {
    options = host::ParseOptions(args);
  } catch (const host::OptionError& e) {
    std::cerr << program << ": " << e.what() << "\n";
    page_finished(2, "");
    return 2;
  }
  web::PageFrontEnd page;
  std::string end_screen;
  host::Environment env;
  env.program = program;
  env.directory = "/data";  // where the page put the data files
  env.host_time_of_day = host::LocalTimeOfDay();
  env.colour_text = true;
  env.front_end = &page;
  env.sleep_until = web::SleepUntil;
  env.print_end_screen = [&end_screen](const std::string& text) { end_screen = text; };
  int code = host::RunSession(options, env, ProgramEdition());
  page_finished(code, end_screen.c_str());
  return code;
}

}  // namespace

int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
