/*
 * Keeps a uniquely named folder for the object's lifetime; file contents pass in binary mode,
 * unchanged.
 */
#include "TempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sp::test {

TempFolder::TempFolder() {
  // mkdtemp overwrites the six X characters in place, so the array must be writable.
  char name[] = "/tmp/sp-test-XXXXXX";
  if (!mkdtemp(name)) throw std::runtime_error("cannot create a temporary folder");
  Folder = name;
}

TempFolder::~TempFolder() {
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(Folder, ignored);
}

void TempFolder::Put(const std::string& relative, const std::string& content) const {
  std::filesystem::path path = std::filesystem::path(Folder) / relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string TempFolder::Get(const std::string& relative) const {
  std::ifstream in(std::filesystem::path(Folder) / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace sp::test
