/*
 * Settles which directory a run reads its show files from. DataDirectory tries its candidates in
 * order and takes the first whose listing has a name IsShowFileName accepts, so one matching file
 * is enough. An explicit choice wins without a look inside.
 */
#include "host/native/data_directory.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace host {

namespace {

namespace fs = std::filesystem;

// Every file either program reads; DOS names match whatever their case on the host.
constexpr const char* kShowFiles[] = {"CNDNRO.MMX",  "S-GL8A1.YNA", "BLAKLY.GRI",  "PC-AUSD.GRI",
                                      "GSBUS-R.PCI", "PC-DSSD.OPS", "DRF-LTT.LUK", "DFDTA.DTF",
                                      "AGSDTT.GSS",  "GUS.MSE"};

bool HoldsShowFiles(const fs::path& dir) {
  std::error_code ec;
  // A directory that cannot be opened sets ec and yields no entries, so it counts as holding
  // nothing.
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (IsShowFileName(entry.path().filename().string())) return true;
  return false;
}

}  // namespace

bool IsShowFileName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  return std::find_if(std::begin(kShowFiles), std::end(kShowFiles),
                      [&](const char* f) { return name == f; }) != std::end(kShowFiles);
}

std::string DataDirectory(const std::string& chosen, const std::string& executable) {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (!chosen.empty()) return fs::absolute(chosen, ec).lexically_normal().string();
  if (HoldsShowFiles(cwd)) return cwd.string();
  // Links are resolved first, so /proc/self/exe leads to the real binary; the two parent steps
  // then drop its name and its directory: /opt/z/bin/show gives /opt/z.
  fs::path prefix = fs::weakly_canonical(fs::path(executable), ec).parent_path().parent_path();
  if (ec) return cwd.string();
  // The build tree keeps the files in bin/../data; an installed tree in PREFIX/share/zephor.
  for (const fs::path& dir : {prefix / "data", prefix / "share" / "zephor"})
    if (HoldsShowFiles(dir)) return dir.string();
  return cwd.string();
}

}  // namespace host
