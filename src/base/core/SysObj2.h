// The reference-counted root class of the player, its instance list with the leak report, and
// the non-fatal assertion line that every check of the system writes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "base/core/AssertHook.h"

namespace sp {

// The run-time's root object: lists hold these, and freeing one that is not reference counted
// deletes it.
class TObject {
public:
  virtual ~TObject() = default;
};

class TRefObject;

// Head of the process-wide list of live instances.
struct TCLASSLISTROOT {
  TRefObject* First = nullptr;
  TRefObject* Last = nullptr;
};

// GUID record: 16 bytes in the order the platform produced them.
struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  uint8_t D4[8] = {};
  bool operator==(const TGUID&) const = default;
};

class TRefObject : public TObject {
public:
  // Flag bits.
  static constexpr uint8_t FLAG_CREATED = 1;
  static constexpr uint8_t FLAG_CONSTRUCTED = 2;
  static constexpr uint8_t FLAG_DISPOSED = 4;

  TRefObject();
  TRefObject(const TRefObject&) = delete;
  TRefObject& operator=(const TRefObject&) = delete;

  // One release: the last one disposes the object and returns its memory.
  void DESTROY();
  int32_t _ADDREF();
  int32_t _RELEASE();

  int32_t GetRefCount() const { return RefCount.load(); }
  uint8_t GetFlags() const { return Flags; }
  // The class name as the leak report and the assertion lines print it (without namespaces).
  std::string ClassName() const;
  // Bytes allocated for this instance (the most derived class's size).
  size_t InstanceSize() const;

  void INSERTLAST(TCLASSLISTROOT& Root);
  void REMOVEFROM(TCLASSLISTROOT& Root);
  TRefObject* NextInstance() const { return Next; }

  // Instances live on the heap only; the allocation records their size for the leak report.
  static void* operator new(size_t size);
  static void operator delete(void* p);

protected:
  // The destructor body of the system: every override releases what it owns, then chains.
  virtual void DISPOSE();
  // The last step of the last release, after DISPOSE: unlinks the instance and returns its
  // memory. A class may defer it (keeping memory and class intact) and call this one later.
  virtual void FREEINSTANCE();
  ~TRefObject() override;

private:
  std::atomic<int32_t> RefCount{0};
  uint8_t Flags = 0;
  TRefObject* Prev = nullptr;
  TRefObject* Next = nullptr;
};

// Nil-safe release of any object: reference-counted objects lose one reference, others are deleted.
void Free(TObject* obj);
// The same for a pointer known to be reference counted, without a run-time type check: the hot
// path of every message and handle.
inline void Free(TRefObject* obj) {
  if (obj) obj->DESTROY();
}
inline void Free(std::nullptr_t) {}
// Nil-safe reference increment; 0 for nil.
int32_t _ADDREF(TRefObject* obj);

// Releases the object held in a variable and clears the variable first.
template <class T>
void FreeAndNil(T*& obj) {
  T* held = obj;
  obj = nullptr;
  Free(held);
}

// Owning handle: releases its one reference on every path.
template <class T>
class TRef {
public:
  TRef() = default;
  // Adopts the reference the caller holds (as from `new`).
  explicit TRef(T* adopted) : Ptr(adopted) {}
  TRef(const TRef& other) : Ptr(other.Ptr) { _ADDREF(Ptr); }
  TRef(TRef&& other) noexcept : Ptr(std::exchange(other.Ptr, nullptr)) {}
  template <class U>
  TRef(TRef<U>&& other) noexcept : Ptr(other.Detach()) {}
  ~TRef() { Free(Ptr); }
  TRef& operator=(TRef other) noexcept {
    std::swap(Ptr, other.Ptr);
    return *this;
  }
  // Takes an extra reference on an object owned elsewhere.
  static TRef Share(T* obj) {
    _ADDREF(obj);
    return TRef(obj);
  }
  T* get() const { return Ptr; }
  T* operator->() const { return Ptr; }
  T& operator*() const { return *Ptr; }
  explicit operator bool() const { return Ptr != nullptr; }
  // Gives the reference up to the caller.
  T* Detach() { return std::exchange(Ptr, nullptr); }
  void Reset(T* adopted = nullptr) { TRef(adopted).Swap(*this); }
  void Swap(TRef& other) noexcept { std::swap(Ptr, other.Ptr); }

private:
  T* Ptr = nullptr;
};

template <class T, class... Args>
TRef<T> MakeRef(Args&&... args) {
  return TRef<T>(new T(std::forward<Args>(args)...));
}

// The assertion line: "Assertion: " message " at " file " line:" n " addr " XXXXXXXX.
void MACASSERT(std::string_view message, std::string_view fileName, int line, uintptr_t addr);

// Writes text to standard output at once; every line the system prints goes through here.
void WriteStdOut(std::string_view text);

// Prints the leak report of the given list (nothing when it is empty).
void CHECKCLASSESLIST(const TCLASSLISTROOT& Root);
// The process-wide instance list.
TCLASSLISTROOT& CLASSLIST();

int32_t COCREATEGUID(TGUID& guid);
std::string INTTOSTRA(int32_t value);

namespace SysObj2 {
std::u16string INTTOHEX(uint64_t value, int digits);
void InitUnit();
void DoneUnit();
}  // namespace SysObj2

}  // namespace sp
