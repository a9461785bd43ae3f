#include "media/MediaUnits.h"

#include "media/streams/MusicTypes.h"

namespace sp {

void InitializeMediaUnits() { MusicTypes::InitUnit(); }

void FinalizeMediaUnits() { MusicTypes::DoneUnit(); }

}  // namespace sp
