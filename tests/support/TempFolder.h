// A private folder under /tmp for tests that touch files; removed with everything in it.
#pragma once

#include <string>

namespace sp::test {

class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // The folder's path without a trailing '/'.
  const std::string& Path() const { return Folder; }
  std::u16string Path16() const { return std::u16string(Folder.begin(), Folder.end()); }
  // Writes a file (and its missing folders) below the folder.
  void Put(const std::string& relative, const std::string& content) const;
  // The content of a file below the folder; empty when it cannot be read.
  std::string Get(const std::string& relative) const;

private:
  std::string Folder;
};

}  // namespace sp::test
