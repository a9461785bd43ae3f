/*
 * Defines the global key-name table and gives its memory back at finalisation.
 */
#include "ui/controls/mvInputTypes.h"

namespace sp {

std::vector<TKeyInfo> KEYNAMES;

namespace mvInputTypes {
void InitUnit() {}
void DoneUnit() {
  KEYNAMES.clear();
  KEYNAMES.shrink_to_fit();
}
}  // namespace mvInputTypes

}  // namespace sp
