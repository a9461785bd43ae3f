/*
 * Links each TRefObject into a process-wide list in its constructor and unlinks it in its
 * destructor, so whatever is still linked when DoneUnit runs is reported as a leak. An object
 * starts with one reference; DESTROY and _RELEASE take references away, and the step to zero runs
 * DISPOSE, then FREEINSTANCE, whose delete reaches the destructor. Failed checks end in MACASSERT,
 * which drops long runs of one identical line before writing to standard output.
 */
#include "base/core/SysObj2.h"

#include <cxxabi.h>
#include <sys/random.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <typeinfo>

#include "base/core/AssertionRepeats.h"
#include "base/threads/SysLock.h"

namespace sp {
namespace {

// Every allocation is preceded by this header, which keeps its size for the leak report.
struct alignas(16) TAllocHeader {
  size_t Size;
};

TCLASSLISTROOT gClassList;
// Guards the instance list: a plain, non-recursive mutex taken briefly on each allocation and free.
constinit TSysLock gListLock;

constexpr size_t kMaxMessage = 255;
constexpr size_t kMaxLeakClasses = 32;

void Report(std::string message, int line) {
  // Only messages sent through Report are cut to this length; the leak report calls MACASSERT
  // directly and keeps its full text.
  if (message.size() > kMaxMessage) message.resize(kMaxMessage);
  MACASSERT(message, SourceFileName(__FILE__), line,
            reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
}

std::string Hex8(uint32_t value) {
  // Eight hexadecimal digits and the terminating zero.
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08X", value);
  return buf;
}

// The assertion line written last and how often it came in a row.
std::mutex gLastAssertionLock;
std::string gLastAssertion;
int gLastAssertionRepeats = 0;

// True while the line has not yet come kAssertionRepeatsWritten times in a row.
bool ShouldWriteAssertion(const std::string& line) {
  // This mutex is separate from gListLock because INSERTLAST and REMOVEFROM can report while they
  // hold that one.
  std::lock_guard<std::mutex> hold(gLastAssertionLock);
  if (line != gLastAssertion) {
    gLastAssertion = line;
    gLastAssertionRepeats = 0;
  }
  // With a limit of 3, the fourth identical line in a row makes the counter 4 and is dropped; a
  // different line in between starts the count again.
  return ++gLastAssertionRepeats <= kAssertionRepeatsWritten;
}

}  // namespace

void WriteStdOut(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void MACASSERT(std::string_view message, std::string_view fileName, int line, uintptr_t addr) {
  std::string out;
  // The 48 covers the fixed parts: 36 characters of labels, address and newline, and at most 11
  // for the line number.
  out.reserve(message.size() + fileName.size() + 48);
  out += "Assertion: ";
  out += message;
  out += " at ";
  out += fileName;
  out += " line:";
  out += std::to_string(line);
  out += " addr ";
  // Only the low 32 bits of the address are printed.
  out += Hex8(static_cast<uint32_t>(addr));
  out += '\n';
  if (ShouldWriteAssertion(out)) WriteStdOut(out);
}

TCLASSLISTROOT& CLASSLIST() { return gClassList; }

void* TRefObject::operator new(size_t size) {
  void* block = std::calloc(1, sizeof(TAllocHeader) + size);
  if (!block) throw std::bad_alloc();
  static_cast<TAllocHeader*>(block)->Size = size;
  // The object starts right after the 16-byte header, which keeps it 16-byte aligned; operator
  // delete steps back by the same distance to recover the pointer that free needs.
  return static_cast<TAllocHeader*>(block) + 1;
}

void TRefObject::operator delete(void* p) {
  if (p) std::free(static_cast<TAllocHeader*>(p) - 1);
}

TRefObject::TRefObject() {
  INSERTLAST(gClassList);
  // The creator holds this first reference and must release it or hand it on.
  RefCount.store(1);
  // C++ always runs the base constructor, and the object is usable as soon as it returns.
  Flags = FLAG_CREATED | FLAG_CONSTRUCTED;
}

TRefObject::~TRefObject() { REMOVEFROM(gClassList); }

size_t TRefObject::InstanceSize() const {
  // The header sits before the most derived object, which starts where this base does.
  const void* start = dynamic_cast<const void*>(this);
  return (static_cast<const TAllocHeader*>(start) - 1)->Size;
}

std::string TRefObject::ClassName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // Drop the namespaces in front of the class's own name (not those inside template arguments).
  size_t end = name.find('<');
  // Searching backwards from the first '<' turns sp::TBox<sp::TItem> into TBox<sp::TItem>; a
  // search from the end would cut inside the argument.
  size_t scope = name.rfind("::", end == std::string::npos ? std::string::npos : end);
  if (scope != std::string::npos) name.erase(0, scope + 2);
  return name;
}

void TRefObject::DISPOSE() { Flags |= FLAG_DISPOSED; }

void TRefObject::DESTROY() {
  int32_t n = --RefCount;
  if (n > 0) return;
  // The count is already 0 while DISPOSE runs, so a further DESTROY from inside it arrives here
  // with -1 and returns instead of disposing again.
  if (n < 0) {
    if (Flags & FLAG_CONSTRUCTED) Report("Dupliacte free or _release at " + ClassName(), __LINE__);
    return;
  }
  try {
    DISPOSE();
  } catch (...) {
    Report("Unhandled Exception at \"" + ClassName() + "\" Disposing", __LINE__);
    // Rethrowing skips FREEINSTANCE, so the object keeps its memory and stays in the instance
    // list.
    throw;
  }
  if (!(Flags & FLAG_CREATED))
    Report("Error: inherited " + ClassName() + ".Create not called!", __LINE__);
  // Only the base DISPOSE sets this flag, so an override that does not chain to it is noticed
  // here.
  if (!(Flags & FLAG_DISPOSED))
    Report("Error: inherited " + ClassName() + ".Dispose not called!", __LINE__);
  FREEINSTANCE();
}

void TRefObject::FREEINSTANCE() { delete this; }

int32_t TRefObject::_ADDREF() { return ++RefCount; }

int32_t TRefObject::_RELEASE() {
  int32_t n = --RefCount;
  if (n == 0) {
    // DESTROY does its own decrement, so the reference just taken is put back first; otherwise the
    // count would reach -1 and nothing would be disposed. The result comes from the local n
    // because the object may be gone by then.
    ++RefCount;
    DESTROY();
  }
  return n;
}

void TRefObject::INSERTLAST(TCLASSLISTROOT& Root) {
  TSysLockHold hold(gListLock);
  if (Root.Last) {
    Root.Last->Next = this;
    Prev = Root.Last;
    Next = nullptr;
    Root.Last = this;
    return;
  }
  // Both ends are null in an empty list, so a First without a Last means the links are damaged.
  if (Root.First) Report("Unknown ClassLeaks Engine Error", __LINE__);
  Prev = Next = nullptr;
  Root.First = Root.Last = this;
}

void TRefObject::REMOVEFROM(TCLASSLISTROOT& Root) {
  TSysLockHold hold(gListLock);
  // Class names need the vtable, which is the base's own by the time the destructor runs here.
  auto duplicate = [this] { Report("Possible duplicate " + ClassName() + ".Free ", __LINE__); };
  // A node with no Prev that is not First, or no Next that is not Last, is not linked in this
  // list. The two ends are checked separately, so one bad removal can report twice.
  if (Root.First == this)
    Root.First = Next;
  else if (!Prev)
    duplicate();
  else
    Prev->Next = Next;
  if (Root.Last == this)
    Root.Last = Prev;
  else if (!Next)
    duplicate();
  else
    Next->Prev = Prev;
  Prev = Next = nullptr;
  if ((Root.First == nullptr) != (Root.Last == nullptr)) Report("", __LINE__);
}

void Free(TObject* obj) {
  if (!obj) return;
  // TObject carries no count, so the run-time type decides between dropping one reference and
  // deleting outright.
  if (auto* ref = dynamic_cast<TRefObject*>(obj))
    ref->DESTROY();
  else
    delete obj;
}

int32_t _ADDREF(TRefObject* obj) { return obj ? obj->_ADDREF() : 0; }

void CHECKCLASSESLIST(const TCLASSLISTROOT& Root) {
  struct Entry {
    std::string Name;
    size_t Count;
    size_t Size;
  };
  Entry table[kMaxLeakClasses];
  size_t used = 0;
  bool overflow = false;
  for (TRefObject* obj = Root.First; obj; obj = obj->NextInstance()) {
    std::string name = obj->ClassName();
    size_t i = 0;
    while (i < used && table[i].Name != name) ++i;
    if (i < used)
      ++table[i].Count;
    else if (used < kMaxLeakClasses)
      table[used++] = {std::move(name), 1, obj->InstanceSize()};
    else
      overflow = true;
  }
  std::string text;
  // Classes print in reverse order of first appearance, with the count multiplied by the size of
  // the first instance met: three of 64 bytes give "3 (192 bytes)". Classes beyond the 32 table
  // entries show only as the closing dots.
  for (size_t i = used; i-- > 0;) {
    const Entry& e = table[i];
    text += e.Name + ": " + std::to_string(e.Count) + " (" + std::to_string(e.Count * e.Size) +
            " bytes)\r";
  }
  if (overflow) text += "...";
  if (text.empty()) return;
  MACASSERT(text, "Objects Leaks", 0, 0x30);
}

void FORGETLASTASSERTION() {
  std::lock_guard<std::mutex> hold(gLastAssertionLock);
  gLastAssertion.clear();
  gLastAssertionRepeats = 0;
}

int32_t COCREATEGUID(TGUID& guid) {
  uint8_t bytes[16];
  ssize_t got = getrandom(bytes, sizeof bytes, 0);
  // A failed or short read returns -1 and leaves guid untouched.
  if (got != static_cast<ssize_t>(sizeof bytes)) return -1;
  // Random (version 4) UUID, as the platform makes them.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  // The top two bits become 10, so this byte lies between 80 and BF hexadecimal.
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  static_assert(sizeof(TGUID) == 16);
  std::memcpy(&guid, bytes, sizeof bytes);
  return 0;
}

std::string INTTOSTRA(int32_t value) { return std::to_string(value); }

namespace SysObj2 {

std::u16string INTTOHEX(uint64_t value, int digits) {
  static constexpr char16_t HEXDIGITS[] = u"0123456789ABCDEF";
  std::u16string text;
  while (value != 0) {
    text.insert(text.begin(), HEXDIGITS[value & 0xF]);
    value >>= 4;
  }
  // Padding only widens: 1F with 4 digits gives 001F, while a longer number is never cut. Zero
  // yields no digits in the loop, so it depends on this padding and is empty when digits is 0.
  if (static_cast<int>(text.size()) < digits) text.insert(0, digits - text.size(), u'0');
  return text;
}

// Must run before the first TRefObject is created, because resetting the list head forgets
// instances already linked.
void InitUnit() {
  SetAssertProc(MACASSERT);
  gClassList = {};
}

void DoneUnit() { CHECKCLASSESLIST(gClassList); }

}  // namespace SysObj2
}  // namespace sp
