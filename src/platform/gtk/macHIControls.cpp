#include "platform/gtk/macHIControls.h"

#include <gtk/gtk.h>

#include <cctype>

#include "base/text/mvUTF8.h"

namespace sp {

namespace {

// GType warns, and answers no type, for a name outside its alphabet; asking first keeps the
// refusal quiet.
bool IsValidTypeName(const std::string& name) {
  if (name.size() < 3) return false;
  const unsigned char first = static_cast<unsigned char>(name[0]);
  if (!std::isalpha(first) && first != '_') return false;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isalnum(u) && u != '-' && u != '_' && u != '+') return false;
  }
  return true;
}

// The toolkit type a base class id stands for; G_TYPE_INVALID for an id this layer does not know.
GType BaseTypeOf(const std::u16string& baseClassId) {
  if (baseClassId == SYSTEMVIEWCLASSID) return GTK_TYPE_DRAWING_AREA;
  return G_TYPE_INVALID;
}

}  // namespace

GType REGISTERDERIVEDGTYPE(GType parent, const char* name) {
  GTypeQuery query;
  g_type_query(parent, &query);
  if (query.type == G_TYPE_INVALID) return G_TYPE_INVALID;
  // The class and instance need no state of their own: the framework draws and handles input.
  return g_type_register_static_simple(parent, g_intern_string(name), query.class_size, nullptr,
                                       query.instance_size, nullptr, GTypeFlags(0));
}

constinit THook<TRegisterGTypeProc> REGISTERGTYPE = REGISTERDERIVEDGTYPE;

bool THIClass::REGISTER(const std::u16string& classId, const std::u16string& baseClassId) {
  ClassId = classId;
  BaseClassId = baseClassId;
  const GType parent = BaseTypeOf(baseClassId);
  const std::string name = WIDESTRINGTOUTF8(classId);
  if (parent == G_TYPE_INVALID || !IsValidTypeName(name)) return false;
  // A type of this name made earlier in the process (GType never unregisters) is taken as it is,
  // when it is a view of the right kind.
  const GType existing = g_type_from_name(name.c_str());
  if (existing != G_TYPE_INVALID) {
    if (!g_type_is_a(existing, parent)) return false;
    ClassRef = existing;
    return true;
  }
  ClassRef = REGISTERGTYPE(parent, name.c_str());
  return ClassRef != G_TYPE_INVALID;
}

THIClassManager::THIClassManager() : List(new TList) {}

GType THIClassManager::REGISTERCLASS(const std::u16string& classId,
                                     const std::u16string& baseClassId) {
  for (int32_t i = 0; i < List->GetCount(); ++i) {
    auto* known = static_cast<THIClass*>(List->GETITEMS(i));
    if (known->ClassId == classId) return known->ClassRef;
  }
  auto* cls = new THIClass;
  cls->ClassId = classId;
  List->ADD(cls);
  cls->REGISTER(classId, baseClassId);
  return cls->ClassRef;
}

void THIClassManager::DISPOSE() {
  if (List) {
    List->FREEITEMS();
    FreeAndNil(List);
  }
  TRefObject::DISPOSE();
}

namespace macHIControls {

THIClassManager* CLASSLIST = nullptr;

void InitUnit() {
  CLASSLIST = new THIClassManager;
  CLASSLIST->REGISTERCLASS(u"MvClass", SYSTEMVIEWCLASSID);
}

void DoneUnit() { FreeAndNil(CLASSLIST); }

}  // namespace macHIControls

}  // namespace sp
