#include "host/native/capture_targets.h"

#include <sys/stat.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "host/native/data_directory.h"

namespace host {

namespace {

namespace fs = std::filesystem;

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

bool IdentityOf(const fs::path& path, Identity& id) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  return true;
}

// What a capture's open would write to: the file it reaches through its links, or, when
// there is none yet, the directory it would be made in and its name there.
struct Target {
  std::string option;  // as the user wrote it, for the message
  bool exists = false;
  bool device = false;  // a character device (/dev/null, /dev/full) holds nothing to destroy
  Identity file;
  bool directory_known = false;
  Identity directory;
  std::string name;
};

Target Resolve(std::string option, fs::path path) {
  Target t;
  t.option = std::move(option);
  // What is there, as the kernel follows the links (the descriptors' links in /proc name
  // pipes that are no path).
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    t.exists = true;
    t.device = S_ISCHR(st.st_mode);
    t.file = {st.st_dev, st.st_ino};
  }
  // The last component's links, as open(O_CREAT) follows them (a dangling link makes its
  // target); the kernel's own limit on a chain of links.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) break;
    fs::path target = fs::read_symlink(path, ec);
    if (ec) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  fs::path directory = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  t.name = path.filename().string();
  t.directory_known = IdentityOf(directory, t.directory);
  return t;
}

// The file a standard descriptor writes to; false when it is closed.
bool DescriptorIdentity(int fd, Identity& id, bool& device) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  id = {st.st_dev, st.st_ino};
  device = S_ISCHR(st.st_mode);
  return true;
}

// Each file of `folder` by what it is.
std::vector<std::pair<std::string, Identity>> FilesOf(const std::string& folder,
                                                      bool (*wanted)(const std::string&)) {
  std::vector<std::pair<std::string, Identity>> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    Identity id;
    std::string name = entry.path().filename().string();
    if (wanted(name) && IdentityOf(entry.path(), id)) files.emplace_back(name, id);
  }
  return files;
}

bool SameFile(const Target& a, const Target& b) {
  if (a.exists || b.exists) return a.exists && b.exists && !a.device && a.file == b.file;
  return a.directory_known && b.directory_known && a.directory == b.directory && a.name == b.name;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) { return SameFile(Resolve("", a), Resolve("", b)); }

std::string CaptureClash(const Options& options, const std::string& data_directory,
                         const std::vector<std::string>& installation) {
  std::vector<Target> targets;
  // "-" is standard output itself, no file by that name.
  if (!options.wav.empty() && options.wav != "-")
    targets.push_back(Resolve("--wav " + options.wav, options.wav));
  if (!options.record.empty()) targets.push_back(Resolve("--record " + options.record, options.record));
  for (const auto& shot : options.snapshots) targets.push_back(Resolve("--snapshot " + shot.file, shot.file));

  for (size_t i = 0; i < targets.size(); ++i)
    for (size_t j = i + 1; j < targets.size(); ++j)
      if (SameFile(targets[i], targets[j]))
        return targets[i].option + " and " + targets[j].option +
               " are one file: give each capture a file of its own";

  // What standard output and standard error write to: a capture there would be written over
  // by the end screen and the messages, and they over it (a terminal or /dev/null holds
  // nothing to lose).
  const std::pair<int, const char*> standard[] = {{1, "standard output"}, {2, "standard error"}};
  for (const auto& [fd, name] : standard) {
    Identity id;
    bool device = false;
    if (!DescriptorIdentity(fd, id, device) || device) continue;
    for (const Target& t : targets)
      if (t.exists && !t.device && t.file == id)
        return t.option + " is the file " + name + " writes to: use --wav - for the sound on standard output";
  }

  // The programs and their modules, by what they are: a capture over one would break every
  // later run; and no capture is made among them, where the programs look for their modules.
  for (const std::string& folder : installation) {
    Identity folder_id;
    bool folder_known = IdentityOf(folder, folder_id);
    auto files = FilesOf(folder, [](const std::string&) { return true; });
    for (const Target& t : targets) {
      for (const auto& [name, id] : files)
        if (t.exists && !t.device && t.file == id)
          return t.option + " is the installation's file " + name + " in " + folder +
                 ": write captures elsewhere";
      if (folder_known && t.directory_known && t.directory == folder_id)
        return t.option + " would be in the installation's folder " + folder + ": write captures elsewhere";
    }
  }

  // The show's files by what they are, and by name for one that is not there yet: the
  // program would read what a capture wrote.
  Identity data;
  bool data_known = IdentityOf(data_directory, data);
  auto show_files = FilesOf(data_directory, [](const std::string& name) { return IsShowFileName(name); });
  const std::string refusal = ": write captures elsewhere";
  for (const Target& t : targets) {
    for (const auto& [name, id] : show_files)
      if (t.exists && !t.device && t.file == id)
        return t.option + " is the show's file " + name + " in " + data_directory + refusal;
    if (data_known && t.directory_known && t.directory == data && IsShowFileName(t.name))
      return t.option + " would be the show's file " + t.name + " in " + data_directory + refusal;
  }
  return {};
}

std::vector<std::string> InstallationFolders(const std::string& executable) {
  std::error_code ec;
  fs::path program = fs::canonical(executable, ec);
  if (ec) return {};
  fs::path bin = program.parent_path();
  return {bin.string(), (bin / ".." / "lib" / "zephor").lexically_normal().string()};
}

}  // namespace host
