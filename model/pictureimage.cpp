#include "model/pictureimage.h"
