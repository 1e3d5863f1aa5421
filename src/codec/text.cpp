#include "codec/text.hpp"
