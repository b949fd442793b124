// An edition in a web page: the page calls main with the host options and program words of
// the start screen's choices, and hears back the exit code and the end screen.
#include <emscripten.h>

#include <iostream>
#include <string>
#include <vector>

#include "host/command_line.h"
#include "host/session.h"
#include "web/page_front_end.h"

struct Edition;
const Edition& ProgramEdition();

namespace {

EM_JS(void, page_finished, (int code, const char* end_screen),
      { Module.ZephorPage.finished(code, UTF8ToString(end_screen)); });

// What the run's end screen was, for the page to show after it.
std::string end_screen;

int RunShow(const std::string& program, const host::Options& options) {
  web::PageFrontEnd page;
  host::Environment env;
  env.program = program;
  env.directory = "/data";  // where the page put the data files
  env.host_time_of_day = host::LocalTimeOfDay();
  env.colour_text = true;
  env.front_end = &page;
  env.sleep_until = web::SleepUntil;
  env.print_end_screen = [](const std::string& text) { end_screen = text; };
  return host::RunSession(options, env, ProgramEdition());
}

}  // namespace

int main(int argc, char** argv) {
  end_screen.clear();
  const int code =
      host::RunCommandLine({ZEPHOR_PROGRAM, false, nullptr}, argc, argv, RunShow, std::cout, std::cerr);
  page_finished(code, end_screen.c_str());
  return code;
}
