/*
 * Forwards every argument unchanged to cli::write_fits_file, which does all the writing and sets
 * any error text.
 */
#include "tools/zeb-host/fits_file.h"

#include "tools/zeb/fits_writer.h"

bool write_fits(const std::string& path, int width, int height, const uint16_t* pixels,
                const std::vector<FitsCard>& cards, std::string* error)
{
    return cli::write_fits_file(path, width, height, pixels, cards, error);
}
