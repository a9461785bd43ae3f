#include "engine/slides/mvTesSlideUtils3.h"
