// Builds project texts in the INI-like format line by line: sections, keys, nested object
// blocks and escaped values, UTF-8 with a byte-order mark and CR LF line ends. Header-only.
#pragma once

#include <string>

namespace sp::test {

// A value with the format's two escapes applied: '\' doubled, a line break as "\n".
inline std::string EscapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

class ProjectTextBuilder {
 public:
  ProjectTextBuilder& Section(const std::string& name) { return Line("[" + name + "]"); }
  ProjectTextBuilder& Key(const std::string& name, const std::string& value) {
    return Line(name + "=" + value);
  }
  ProjectTextBuilder& EscapedKey(const std::string& name, const std::string& text) {
    return Key(name, EscapeValue(text));
  }
  // Opens an object block; End closes the innermost one.
  ProjectTextBuilder& Object(const std::string& name, const std::string& className) {
    Line("object " + name + ":" + className);
    ++Depth;
    return *this;
  }
  ProjectTextBuilder& End() {
    if (Depth > 0) --Depth;
    return Line("end");
  }
  ProjectTextBuilder& Line(const std::string& text) {
    Body.append(static_cast<size_t>(Depth) * 2, ' ');
    Body += text;
    Body += "\r\n";
    return *this;
  }
  std::string Text() const { return "\xEF\xBB\xBF" + Body; }

 private:
  std::string Body;
  int Depth = 0;
};

}  // namespace sp::test
