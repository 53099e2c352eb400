#include "script/area_links.h"

void LinkWaypoints() {}
void UpdateWayPointsPosition() {}
