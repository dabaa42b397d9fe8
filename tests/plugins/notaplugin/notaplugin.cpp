// An ordinary shared library: a file in the plug-ins folder that Qt's plug-in
// loader must refuse.
extern "C" __attribute__((visibility("default"))) int notaplugin_answer()
{
    return 42;
}
