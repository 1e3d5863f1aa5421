#include "codec/reader.hpp"
