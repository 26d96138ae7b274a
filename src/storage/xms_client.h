// The XMS client: the five operations the storage blocks need of the driver.
#pragma once
#include <cstdint>

#include "platform/xmsdrv.h"

// The driver's control function, set by xms_detect; every call goes to it.
extern XmsEntry xms_entry;

int xms_detect();
uint32_t xms_query_free();
int32_t xms_alloc(uint32_t size);  // handle, or -1
int xms_free(uint16_t handle);
int xms_read(uint16_t handle, void* dest, uint32_t offset, uint16_t count);
int xms_write(uint16_t handle, const void* src, uint32_t offset, uint16_t count);
