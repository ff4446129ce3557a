/* The embedding kit: what a host needs beside entry.h to load and drive the
 * plug-in without any of Tarvonel's internal headers. Link libtarvonel-platform
 * (CMake: find_package(Tarvonel), target Tarvonel::Tarvonel; pkg-config: tarvonel).
 *
 * tarvonel_default_platform_create builds the Linux platform the reference
 * host uses: the data-access component (SQLite and ODBC), the report runtime,
 * printers (CUPS and the built-in "Tarvonel PDF"), mail, settings files, and
 * the user interface the tarvonel host chooses by default (Qt on a display,
 * else the console). Values for the entry points are made with the
 * tarvonel_variant_* calls below.
 *
 * All calls are made on the thread that drives the plug-in (see
 * docs/embedding.md). Strings are UTF-8. No call lets an exception out: a
 * failure answers NULL or 0, and tarvonel_last_error() tells why. */
#ifndef TARVONEL_HOST_H
#define TARVONEL_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "tarvonel/entry.h"

#if defined(TARVONEL_BUILDING_KIT)
#define TARVONEL_KIT_API __attribute__((visibility("default")))
#else
#define TARVONEL_KIT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of the kit, "major.minor.patch". */
TARVONEL_KIT_API const char* tarvonel_kit_version(void);

/* Why the last failing call of this thread failed; "" when none did. The text
 * stays valid until the thread's next failing call. */
TARVONEL_KIT_API const char* tarvonel_last_error(void);

typedef struct tarvonel_default_platform tarvonel_default_platform;

/* Builds the default platform. plugin_folder: the folder of libtarvonel.so
 * and its templates, or NULL for the installed plug-in folder. On first use of
 * an installed plug-in, its demo company is copied into the user's data folder
 * ($XDG_DATA_HOME/tarvonel/obrane). NULL on failure. */
TARVONEL_KIT_API tarvonel_default_platform* tarvonel_default_platform_create(
    const char* plugin_folder);
/* Releases the platform; every Solucao created over it must be destroyed first. */
TARVONEL_KIT_API void tarvonel_default_platform_destroy(tarvonel_default_platform* platform);
/* The bundle to give tarvonel_solucao_create; owned by `platform`. */
TARVONEL_KIT_API const tarvonel_platform* tarvonel_default_platform_get(
    const tarvonel_default_platform* platform);
/* The full path of libtarvonel.so in the platform's plug-in folder, for
 * dlopen; owned by `platform`. */
TARVONEL_KIT_API const char* tarvonel_default_platform_plugin_path(
    const tarvonel_default_platform* platform);
/* 1 when a warning or error message box has been shown since creation. */
TARVONEL_KIT_API int tarvonel_default_platform_shown_problem(
    const tarvonel_default_platform* platform);

/* Values given to the entry points (by reference: the plug-in may change
 * them). Each one made here is released with tarvonel_variant_destroy. */
TARVONEL_KIT_API tarvonel_variant* tarvonel_variant_create_empty(void);
TARVONEL_KIT_API tarvonel_variant* tarvonel_variant_create_int32(int32_t value);
TARVONEL_KIT_API tarvonel_variant* tarvonel_variant_create_string(const char* value);
/* A late-bound object whose members the plug-in reads by name, such as the
 * host's API object oApi with its member "Cab". */
TARVONEL_KIT_API tarvonel_variant* tarvonel_variant_create_object(void);
/* Sets member `name` of the object in `object` to a copy of `value` (an object
 * value is shared, not copied). 1 on success, 0 when `object` holds no object
 * made by tarvonel_variant_create_object. */
TARVONEL_KIT_API int tarvonel_variant_set_member(tarvonel_variant* object, const char* name,
                                                 const tarvonel_variant* value);
TARVONEL_KIT_API void tarvonel_variant_destroy(tarvonel_variant* variant);

#ifdef __cplusplus
}
#endif

#endif
