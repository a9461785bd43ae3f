/*
 * Holds the one definition behind the header's extern hook variable.
 */
#include "engine/overlay/ThirdSlideFace.h"

namespace sp {

THook<TLoadThirdSlideProc> LOADTHIRDSLIDE;

}  // namespace sp
