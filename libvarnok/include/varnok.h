/* The C interface of the VARNOK engine library (libvarnok.so.0). */
#ifndef VARNOK_H
#define VARNOK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void *varnok_open_no_mpi(int argc, char **argv, void *ptr);
void varnok_close(void *handle);
void varnok_mpi_finalize(void);
void varnok_kokkos_finalize(void);
void varnok_python_finalize(void);
int varnok_version(void *handle);

char *varnok_command(void *handle, const char *cmd);
void varnok_commands_string(void *handle, const char *text);
void varnok_file(void *handle, const char *path);

int varnok_extract_setting(void *handle, const char *name);
void *varnok_extract_global(void *handle, const char *name);
void *varnok_extract_pair(void *handle, const char *name);
void *varnok_extract_atom(void *handle, const char *name);
void *varnok_extract_compute(void *handle, const char *id, int style, int type);
void *varnok_extract_fix(void *handle, const char *id, int style, int type, int row, int col);
void *varnok_extract_variable(void *handle, const char *name, const char *group);
int varnok_extract_variable_datatype(void *handle, const char *name);
void varnok_free(void *ptr);

int varnok_id_count(void *handle, const char *category);
int varnok_has_id(void *handle, const char *category, const char *name);
int varnok_id_name(void *handle, const char *category, int idx, char *buffer, int buf_size);
int varnok_style_count(void *handle, const char *category);
int varnok_style_name(void *handle, const char *category, int idx, char *buffer, int buf_size);
int varnok_variable_info(void *handle, int idx, char *buffer, int buf_size);

double varnok_get_thermo(void *handle, const char *keyword);
/* Besides the row items, "serial" (int64_t*, read atomically) counts the changes of
   the published row: a reader that saw the same count has nothing new to read. */
void *varnok_last_thermo(void *handle, const char *what, int index);
/* The thermo rows of the executing (or last) input, kept for a reader that reads less
   often than rows are printed: the items of the oldest kept row whose "serial" is
   greater than `after` (-1 or 0 for the first), or null when there is none. Items as
   in varnok_last_thermo: "serial" and "step" (int64_t*), "num" (int*), "keyword",
   "type", "data" by column; "row" (int64_t*), the row's number in its input (1 for
   the input's first row; headers and the input's start move "serial" but not this,
   so two rows' numbers tell how many were printed between them); and "lost" (int*),
   non-zero when rows printed after `after` are no longer kept because the reader
   fell too far behind (the engine keeps 16384 rows, fewer when they have more than
   16 columns).
   Hold "lock" (varnok_last_thermo) from the first call to the last use of the
   pointers. The "serial" item of varnok_last_thermo read under the lock is the
   `after` of the next reading: no row with a serial up to it comes later. */
void *varnok_thermo_row(void *handle, int64_t after, const char *what, int index);

int varnok_is_running(void *handle);
/* Asks an input executed by varnok_commands_string or varnok_file to stop:
   its current run ends at the next step, its later runs do no steps and its
   jump loops end, until "timer timeout off". A request sent while an input
   executes stops that input only, even when it ends meanwhile. A request sent
   while no input executes is kept for the next input, so an abort sent right
   after a worker was told to start is never lost; a single varnok_command
   executed while idle (the front end preparing a new input) drops it, so a
   request left over from an earlier input does not stop one started later. */
void varnok_force_timeout(void *handle);

int varnok_has_error(void *handle);
int varnok_get_last_error_message(void *handle, char *buffer, int buf_size);

int varnok_config_has_package(const char *package);
int varnok_config_accelerator(const char *package, const char *category, const char *setting);
int varnok_config_has_omp_support(void);
int varnok_config_has_png_support(void);
int varnok_config_has_jpeg_support(void);
int varnok_config_has_curl_support(void);
int varnok_has_gpu_device(void);

#ifdef __cplusplus
}
#endif

#endif
