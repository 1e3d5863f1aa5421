#include "codec/snac.hpp"
