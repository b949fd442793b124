// Writes the engine's UltraSound driver file "GUS.MSE" into the directory given.
#include <cstdio>
#include <string>

#include "engine/driver_file.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen-driver <output directory>\n");
    return 2;
  }
  std::string path = std::string(argv[1]) + "/GUS.MSE";
  MseDriver::Bytes bytes = MseDriver{}.Encode();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  // fclose belongs in the test because buffered bytes may reach the disk only then, so a full disk
  // can show up there after fwrite has counted every byte.
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "gen-driver: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
