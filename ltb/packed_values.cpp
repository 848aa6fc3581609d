#include "ltb/packed_values.h"
