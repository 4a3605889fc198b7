/* Stand-in copy of the format core's C interface (the parts the page uses). */
#ifndef QVK_QVK_H
#define QVK_QVK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QVK_OK 0
#define QVK_E_ARGUMENT (-1)
#define QVK_E_OUTPUT_SIZE (-2)

int qvk_encode_band_image(const uint8_t *levels, int width, int height, uint8_t *out, size_t out_size,
                          size_t *written);
size_t qvk_band_image_size(int width, int height);
int qvk_pack(const uint8_t *band, size_t size, uint8_t *out, size_t out_size, size_t *written);
size_t qvk_packed_bound(size_t band_size);
const char *qvk_error_text(int status);

#ifdef __cplusplus
}
#endif

#endif
