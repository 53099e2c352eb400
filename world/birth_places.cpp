#include "world/birth_places.h"

void ChooseBirthPlace(float[3], float&) {}
