#include "app/document/recent_files.h"

void RECENT_FILE_LIST::add(const std::string&) {}
void RECENT_FILE_LIST::remove(int) {}
void RECENT_FILE_LIST::load() {}
bool RECENT_FILE_LIST::save() const { return true; }
std::string RECENT_FILE_LIST::menu_text(int, bool) const { return {}; }
