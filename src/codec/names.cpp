#include "codec/names.hpp"
