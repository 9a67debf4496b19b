// Editing the description of the selected record in place.
#pragma once

void EditDescription();
