#include "model/chromaplane.h"
