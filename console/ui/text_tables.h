// The console's text tables, filled once from language.dll.
#pragma once

namespace kit {
class LanguageModule;
}

void fill_text_tables(const kit::LanguageModule& language);
