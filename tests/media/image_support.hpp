#pragma once

// A folder of pictures for the image tests: the working directory moves into
// it, its "images" folder is the only place pictures are found, and every
// image cache is empty before and after.

#include "base/binary_paths.hpp"
#include "base/game_config.hpp"
#include "media/image.hpp"
#include "support/pixel_support.hpp"
#include "support/scopes.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace korvane::test {

class image_folder : public testing::Test
{
protected:
	void SetUp() override
	{
		std::filesystem::create_directories(dir_.path() + "/game/images");
		cwd_ = std::make_unique<cwd_scope>(dir_.path() + "/game");
		clear_binary_paths_cache();
		image::flush_cache();
		image::set_zoom(image::tile_size);
		image::set_colour_adjustment(0, 0, 0);
		image::set_team_colors();
		mask_name_ = game_config::terrain_mask_image;
		game_config::terrain_mask_image = "terrain/alphamask.png";
	}

	void TearDown() override
	{
		image::flush_cache();
		image::set_zoom(image::tile_size);
		image::set_colour_adjustment(0, 0, 0);
		image::set_team_colors();
		game_config::terrain_mask_image = mask_name_;
		cwd_.reset();
		clear_binary_paths_cache();
	}

	/** Writes a picture under images/ (or anywhere with @a under_images false). */
	void write(const std::string& name, const placeholders::picture& pic, bool under_images = true)
	{
		const std::string path = dir_.path() + (under_images ? "/game/images/" : "/") + name;
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		ASSERT_TRUE(placeholders::write_png(path, pic)) << path;
	}

	/** A 72 x 72 mask that hides the top-left pixel and halves the alpha of the one beside it. */
	void write_mask()
	{
		placeholders::picture mask(72, 72, 0xFFFFFFFF);
		mask.at(0, 0) = 0x00FFFFFF;
		mask.at(1, 0) = 0x80FFFFFF;
		write("terrain/alphamask.png", mask);
	}

	const std::string& root() const { return dir_.path(); }

private:
	temp_dir dir_;
	std::unique_ptr<cwd_scope> cwd_;
	data_dir_scope data_dir_{""};
	std::string mask_name_;
};

} // namespace korvane::test
