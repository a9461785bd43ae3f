// The program's own view class, so that a window could host a view whose drawing and input the
// frame-control framework handles. Underneath stands GType: a class is a GType derived from
// GtkDrawingArea (the toolkit's plain drawing view); nothing in this system makes such a view.
#pragma once

#include <glib-object.h>

#include <string>

#include "base/containers/mvLists.h"
#include "base/core/Hooks.h"

namespace sp {

// The base class id that stands for the toolkit's view class.
inline constexpr char16_t SYSTEMVIEWCLASSID[] = u"GtkDrawingArea";

// Registers a type of the given name derived from parent; G_TYPE_INVALID when GType refuses it.
using TRegisterGTypeProc = GType (*)(GType parent, const char* name);
// By default the registration below; tests count the calls through it.
extern THook<TRegisterGTypeProc> REGISTERGTYPE;
GType REGISTERDERIVEDGTYPE(GType parent, const char* name);

// One registered class. Main thread only.
class THIClass : public TRefObject {
 public:
  // Finds or registers the type named classId under the type that baseClassId stands for; True
  // when the class is there afterwards. A base id this layer does not know fails.
  bool REGISTER(const std::u16string& classId, const std::u16string& baseClassId);

  std::u16string ClassId;
  std::u16string BaseClassId;
  // G_TYPE_INVALID until a registration succeeded.
  GType ClassRef = G_TYPE_INVALID;
};

// The registered classes, one per id, owned. Main thread only.
class THIClassManager : public TRefObject {
 public:
  THIClassManager();

  // The class of this id, registered on first request; G_TYPE_INVALID when that registration
  // failed, now or before (a failed class stays in the list and is not retried).
  GType REGISTERCLASS(const std::u16string& classId, const std::u16string& baseClassId);
  TList* GETLIST() const { return List; }

 protected:
  void DISPOSE() override;

 private:
  TList* List = nullptr;
};

namespace macHIControls {
// The unit's manager while the unit is initialised (the base library has a CLASSLIST of its own).
extern THIClassManager* CLASSLIST;

// Makes the manager and registers "MvClass" as a view class.
void InitUnit();
void DoneUnit();
}  // namespace macHIControls

}  // namespace sp
