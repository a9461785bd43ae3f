#include "engine/slides/mvTesTimings2.h"
