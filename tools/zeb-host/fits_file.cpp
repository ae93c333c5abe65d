#include "tools/zeb-host/fits_file.h"

#include "tools/zeb/output_file.h"

bool write_fits(const std::string& path, int width, int height, const uint16_t* pixels,
                const std::vector<FitsCard>& cards, std::string* error)
{
    cli::FitsBytes file;
    return cli::make_fits(width, height, pixels, cards, &file, error) &&
           cli::write_whole_file(path, file.data(), file.size(), error);
}
