/*
 * Defines the one shared reservation count, zero at program start.
 */
#include "state/file_id_reservation.h"

int32_t ReservedFileIds = 0;
