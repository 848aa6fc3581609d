#include "ltb/weight_blocks.h"
