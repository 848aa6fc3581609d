#include "ltb/lod_geometry.h"
