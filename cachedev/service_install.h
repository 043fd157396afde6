// Cachedev installs and removes itself as a service, with its event source.
#pragma once

// 1 on success (also when it is already installed), 0 on failure.
int InstallService(const char* name);
// 1 on success (also when it is not installed), 0 on failure.
int RemoveService(const char* name);
// 1 when the service control manager knows the name.
int IsServiceInstalled(const char* name);
