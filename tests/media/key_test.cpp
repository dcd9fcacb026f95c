/*
 * Writes key states straight into SDL's own key array and checks what CKey reports when enabled,
 * when disabled and for indices out of range.
 */
#include "media/key.hpp"

#include "media/video.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Key, ADisabledSnapshotStillReportsEscape)
{
	CVideo video;
	int n = 0;
	Uint8* state = SDL_GetKeyState(&n);
	ASSERT_GT(n, SDLK_ESCAPE);
	state[SDLK_ESCAPE] = 1;
	state[SDLK_UP] = 1;

	CKey keys;
	EXPECT_TRUE(keys[SDLK_ESCAPE]);
	EXPECT_TRUE(keys[SDLK_UP]);
	EXPECT_FALSE(keys[SDLK_DOWN]);
	keys.set_enabled(false);
	EXPECT_TRUE(keys[SDLK_ESCAPE]);
	EXPECT_FALSE(keys[SDLK_UP]);
	keys.set_enabled(true);
	state[SDLK_UP] = 0; // SDL's live array: the snapshot follows it
	EXPECT_FALSE(keys[SDLK_UP]);
	EXPECT_FALSE(keys[-1]);
	EXPECT_FALSE(keys[n]);
	// SDL owns the array, so the key must not stay pressed for later tests.
	state[SDLK_ESCAPE] = 0;
}

} // namespace
