#include "ui/dialogs/mvScriptedDialogs.h"

#include <charconv>
#include <sstream>
#include <utility>

#include "base/log/wpLog.h"
#include "base/text/mvUTF8.h"

namespace sp {
namespace {

// Not owned. Instances nest: each one remembers the pointer it replaced and restores it when
// destroyed.
TScriptedDialogs* Active = nullptr;

// Only what the dialog showed goes to the log; never what the viewer typed.
void LogRecord(const TDialogRecord& record) {
  std::u16string line = u"Scripted dialog: ";
  line.append(UTF8TOWIDESTRING(record.Kind)).append(u" \"").append(record.Title).append(u"\"");
  // A message box's text is all it says; a run read from its log needs it.
  if (record.Kind == "message") line.append(u": ").append(record.Text);
  if (record.Unscripted) line.append(u" (no answer scripted: refused)");
  LOG()->STR(line);
}

class TScriptedMultibuttonWindow : public TMultibuttonWindow {
 public:
  void SETCAPTION(const std::u16string& caption) override { Record.Title = caption; }
  int32_t ADDBUTTON(const std::u16string& caption, TClick onClick) override {
    Record.Buttons.push_back(caption);
    // Buttons and check boxes share this one list, so the index returned counts both: a check box
    // added after two buttons is number 2, though it is the first in Record.CheckBoxes.
    Controls.push_back({false, false, std::move(onClick)});
    return static_cast<int32_t>(Controls.size()) - 1;
  }
  int32_t ADDCHECKBOX(const std::u16string& caption) override {
    Record.CheckBoxes.push_back(caption);
    Controls.push_back({true, false, nullptr});
    return static_cast<int32_t>(Controls.size()) - 1;
  }
  bool GETCHECKED(int32_t index) override {
    return ValidIndex(index) && Controls[index].IsCheckBox && Controls[index].Checked;
  }
  void EXECUTE() override {
    Record.Kind = "buttons";
    TScriptedDialogs* script = Active;
    if (!script) return;
    // A copy, because a click handler may open further dialogs that take their own answers from
    // the same queue.
    const TDialogAnswer answer = script->NEXTANSWER();
    // Recorded before any handler runs, so dialogs opened by a click follow this window in
    // Records. Ticks come before clicks so that a handler calling GETCHECKED sees them.
    script->RECORD(Record);
    for (int32_t index : answer.Ticks) {
      if (ValidIndex(index) && Controls[index].IsCheckBox) Controls[index].Checked = true;
    }
    for (int32_t index : answer.Clicks) {
      if (ValidIndex(index) && !Controls[index].IsCheckBox && Controls[index].OnClick) {
        Controls[index].OnClick();
      }
    }
  }

 private:
  struct TControl {
    bool IsCheckBox;
    bool Checked;
    TClick OnClick;
  };
  bool ValidIndex(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < Controls.size();
  }
  TDialogRecord Record;
  std::vector<TControl> Controls;
};

class TScriptedOpenDialog : public TFrameFormOpenDialog {
 public:
  using TFrameFormOpenDialog::TFrameFormOpenDialog;

 protected:
  // Accepting with no files returns true here, and the base EXECUTE turns that into false because
  // Files stays empty. That is how "nofile" plays out.
  bool DOEXECUTE(TRefObject*) override {
    if (!Active) return false;
    const TDialogAnswer answer = Active->NEXTANSWER();
    Active->RECORD({"open", {}, {}, {}, {}, false});
    if (!answer.Accept) return false;
    for (const std::u16string& file : answer.Files) Files->ADD(file);
    return true;
  }
};

class TScriptedSaveDialog : public TFrameFormSaveDialog {
 public:
  using TFrameFormSaveDialog::TFrameFormSaveDialog;

 protected:
  bool DOEXECUTE(TRefObject*) override {
    if (!Active) return false;
    const TDialogAnswer answer = Active->NEXTANSWER();
    // The offered name is recorded before the answer overwrites it. Unlike the open panel, an
    // accepted answer without a file is a refusal here, and FileName keeps the offered name.
    Active->RECORD({"save", {}, FileName, {}, {}, false});
    if (!answer.Accept || answer.Files.empty()) return false;
    FileName = answer.Files.front();
    return true;
  }
};

TFrameFormOpenDialog* AllocScriptedOpen(TRefObject* services, TRefObject* root) {
  return new TScriptedOpenDialog(services, root);
}
TFrameFormSaveDialog* AllocScriptedSave(TRefObject* services, TRefObject* root) {
  return new TScriptedSaveDialog(services, root);
}

// Reads whole numbers until the line ends or a word is not entirely a number; that word goes into
// next for the caller to treat as a keyword. True when at least one number was read. From "0 2
// click 1" it takes 0 and 2 and leaves "click" in next, while "3x" is handed over whole because
// from_chars stops before its end.
bool ParseIndexes(std::istringstream& words, std::vector<int32_t>& out, std::string& next) {
  std::string word;
  next.clear();
  bool any = false;
  while (words >> word) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size()) {
      next = word;
      return any;
    }
    out.push_back(value);
    any = true;
  }
  return any;
}

// The rest of the line after the keyword and one blank, as typed.
std::u16string RestOfLine(std::string_view line, std::string_view keyword) {
  // For "file a b" the keyword has 4 characters, so the text starts at 5 and keeps its inner
  // blank. A bare "file" gives an empty string.
  return UTF8TOWIDESTRING(line.size() > keyword.size() ? line.substr(keyword.size() + 1) : "");
}

bool ParseLine(std::string_view line, TDialogAnswer& answer) {
  std::istringstream words{std::string(line)};
  std::string keyword;
  words >> keyword;
  if (keyword == "ok" || keyword == "yes") return true;
  if (keyword == "cancel" || keyword == "no" || keyword == "close") {
    answer.Accept = false;
    return true;
  }
  if (keyword == "text") {
    answer.Text = RestOfLine(line, keyword);
    return true;
  }
  if (keyword == "file") {
    answer.Files.push_back(RestOfLine(line, keyword));
    return true;
  }
  if (keyword == "nofile") return true;
  // Window answers carry only ticks and clicks, so Accept is cleared. "tick 0 click 1" goes round
  // twice, once for each keyword, and ends with an empty keyword, which means success. An unknown
  // word skips or ends the loop with keyword still set, and the line is rejected.
  answer.Accept = false;
  while (keyword == "tick" || keyword == "click") {
    std::string next;
    if (!ParseIndexes(words, keyword == "tick" ? answer.Ticks : answer.Clicks, next)) return false;
    keyword = next;
  }
  return keyword.empty();
}

}  // namespace

TScriptedDialogs* ACTIVESCRIPTEDDIALOGS() { return Active; }

TScriptedDialogs::TScriptedDialogs()
    // The hooks' own procedures: a std::function made from the hook object would wrap the hook.
    : OldMessage(static_cast<const mvShellDialogs::TShowMessageProc&>(mvShellDialogs::SHOWMESSAGE)),
      OldQuestion(
          static_cast<const mvShellDialogs::TAskQuestionProc&>(mvShellDialogs::ASKQUESTION)),
      OldPassword(
          static_cast<const mvShellDialogs::TQueryPasswordProc&>(mvShellDialogs::QUERYPASSWORD)),
      OldMultibutton(static_cast<const mvShellDialogs::TAllocMultibuttonProc&>(
          mvShellDialogs::ALLOCMULTIBUTTONDIALOG)),
      OldTranslocated(
          static_cast<const mvShellDialogs::TTranslocatedProc&>(mvShellDialogs::ISTRANSLOCATED)),
      OldOpen(ALLOCOPENDIALOG),
      OldSave(ALLOCSAVEDIALOG),
      OldActive(Active) {
  Active = this;
  mvShellDialogs::SHOWMESSAGE = [this](const std::u16string& title, const std::u16string& text) {
    // A message has nothing to answer but still uses up one queued entry, so a script needs a line
    // for it too.
    NEXTANSWER();
    RECORD({"message", title, text, {}, {}, false});
  };
  mvShellDialogs::ASKQUESTION = [this](const std::u16string& title, const std::u16string& text) {
    const TDialogAnswer answer = NEXTANSWER();
    RECORD({"question", title, text, {}, {}, false});
    return answer.Accept;
  };
  mvShellDialogs::QUERYPASSWORD = [this](const std::u16string& caption, const std::u16string& text,
                                         std::u16string& password) {
    const TDialogAnswer answer = NEXTANSWER();
    RECORD({"password", caption, text, {}, {}, false});
    password = answer.Accept ? answer.Text : std::u16string();
    return answer.Accept;
  };
  mvShellDialogs::ALLOCMULTIBUTTONDIALOG = []() -> TMultibuttonWindow* {
    return new TScriptedMultibuttonWindow;
  };
  // Takes no answer and leaves no record, so a script needs no line for this test.
  mvShellDialogs::ISTRANSLOCATED = [this](std::u16string& path) {
    if (Translocated) path = UntranslocatedPath;
    return Translocated;
  };
  ALLOCOPENDIALOG = AllocScriptedOpen;
  ALLOCSAVEDIALOG = AllocScriptedSave;
}

TScriptedDialogs::~TScriptedDialogs() {
  mvShellDialogs::SHOWMESSAGE = OldMessage;
  mvShellDialogs::ASKQUESTION = OldQuestion;
  mvShellDialogs::QUERYPASSWORD = OldPassword;
  mvShellDialogs::ALLOCMULTIBUTTONDIALOG = OldMultibutton;
  mvShellDialogs::ISTRANSLOCATED = OldTranslocated;
  ALLOCOPENDIALOG = OldOpen;
  ALLOCSAVEDIALOG = OldSave;
  Active = OldActive;
}

TDialogAnswer TScriptedDialogs::NEXTANSWER() {
  if (Answers.empty()) {
    // Only marks the refusal; the next RECORD moves the mark into its record and clears it.
    NextUnscripted = true;
    TDialogAnswer refusal;
    refusal.Accept = false;
    return refusal;
  }
  TDialogAnswer answer = std::move(Answers.front());
  Answers.pop_front();
  return answer;
}

void TScriptedDialogs::RECORD(TDialogRecord record) {
  record.Unscripted = std::exchange(NextUnscripted, false);
  LogRecord(record);
  Records.push_back(std::move(record));
}

bool TScriptedDialogs::LOADSCRIPT(std::string_view script) {
  // Answers are gathered here first, so a bad line late in the script leaves the queue untouched.
  std::vector<TDialogAnswer> parsed;
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Steps over the line break. On a last line without one, start lands past the size and the
    // loop ends.
    start = end + 1;
    if (line.empty()) continue;
    TDialogAnswer answer;
    if (!ParseLine(line, answer)) return false;
    parsed.push_back(std::move(answer));
  }
  for (TDialogAnswer& answer : parsed) Answers.push_back(std::move(answer));
  return true;
}

}  // namespace sp
