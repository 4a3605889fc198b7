/* OUT: 3 frames of 8 x 8 in five grey levels, each a packed image (.QVK),
 * as the single-picture header describes it. */
#ifndef OUT_QVK_H
#define OUT_QVK_H

#define OUT_WIDTH 8
/* Two bands of 2 x 8 = 16 bytes, so each frame unpacks to 2 + 32 = 34 bytes. */
#define OUT_HEIGHT 8

#if defined(__GNUC__)
__attribute__((unused))
#endif
static const unsigned int OUT_frame_count = 3;

#if defined(__GNUC__)
/* Eight bytes are copied, then 0x97 repeats zero 151 - 125 = 26 times: 34 in all. */
__attribute__((unused))
#endif
static const unsigned char OUT_frame_0[16] = {
    0x51, 0x56, 0x4b, 0x01, 0x08, 0x02, 0x10, 0x00, 0x00, 0x0a, 0x05, 0x0a,
    0x05, 0x97, 0x00, 0x00
};

#if defined(__GNUC__)
/* Here 2 copied, 6 zeros, 4 copied and 22 zeros make the 34. */
__attribute__((unused))
#endif
static const unsigned char OUT_frame_1[17] = {
    0x51, 0x56, 0x4b, 0x01, 0x02, 0x02, 0x10, 0x83, 0x00, 0x04, 0x0a, 0x05,
    0x0a, 0x05, 0x93, 0x00, 0x00
};

#if defined(__GNUC__)
__attribute__((unused))
#endif
static const unsigned char OUT_frame_2[24] = {
    0x51, 0x56, 0x4b, 0x01, 0x10, 0x02, 0x10, 0xc0, 0x80, 0x00, 0x00, 0xc0,
    0x80, 0x0a, 0x05, 0xca, 0x85, 0x00, 0x00, 0xc0, 0x80, 0x8f, 0x00, 0x00
};

#if defined(__GNUC__)
/* The frames differ in length and a pointer carries none, so read entry i together with
   OUT_frame_sizes[i] and OUT_frame_delays_ms[i]. */
__attribute__((unused))
#endif
static const unsigned char* const OUT_frames[3] = {
    OUT_frame_0,
    OUT_frame_1,
    OUT_frame_2,
};

#if defined(__GNUC__)
__attribute__((unused))
#endif
static const unsigned int OUT_frame_sizes[3] = {16, 17, 24};

#if defined(__GNUC__)
__attribute__((unused))
#endif
static const unsigned int OUT_frame_delays_ms[3] = {100, 100, 250};

#endif /* OUT_QVK_H */
