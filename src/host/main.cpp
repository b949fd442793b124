// The entry of both programs: the host runs the program of the edition it is linked with.
#include <string>
#include <vector>

#include "host/session.h"

struct Edition;
const Edition& ProgramEdition();

int main(int argc, char** argv) {
  std::string name = argv[0];
  if (auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  return host::Run(std::vector<std::string>(argv + 1, argv + argc), name, ProgramEdition());
}
