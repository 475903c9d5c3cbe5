# The JUCE modules as static libraries of our own, and the JUCE version the code is written for.

# XmlGuard replays this version's XML parser; the engine's tests fail under any other.
set(ORVANTA_JUCE_VERSION 7.0.5)
if(NOT JUCE_VERSION VERSION_EQUAL ORVANTA_JUCE_VERSION)
    message(WARNING "Orvanta is written for JUCE ${ORVANTA_JUCE_VERSION}; this is JUCE ${JUCE_VERSION}. "
                    "engine/XmlGuard replays JUCE ${ORVANTA_JUCE_VERSION}'s XML parser and must be "
                    "checked against this version's parser before it is trusted.")
endif()

# orvanta_juce_library(NAME MODULE...): a static library that compiles the named modules.
# A module's sources are taken from its target into this one library, so that a library
# made later, whose modules depend on these, does not compile them again; the module
# targets still give their include folders, definitions and system libraries. Users of
# the library see its definitions and, through a folder of links, only these modules'
# headers: code that links the audio library alone cannot include the interface's modules.
function(orvanta_juce_library name)
    add_library(${name} STATIC)
    set(headers ${CMAKE_BINARY_DIR}/juce_modules/${name})
    file(REMOVE_RECURSE ${headers})
    file(MAKE_DIRECTORY ${headers})

    foreach(module IN LISTS ARGN)
        if(NOT TARGET ${module})
            message(FATAL_ERROR "JUCE module ${module} not found")
        endif()
        get_target_property(sources ${module} INTERFACE_SOURCES)
        if(sources)
            target_sources(${name} PRIVATE ${sources})
        endif()
        set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "")
        get_target_property(path ${module} INTERFACE_JUCE_MODULE_PATH)
        file(CREATE_LINK ${path}/${module} ${headers}/${module} SYMBOLIC)
    endforeach()

    target_link_libraries(${name} PRIVATE ${ARGN} juce::juce_recommended_config_flags)
    # JUCE's own sources with line tables only (-g1): backtraces and sanitizer reports keep
    # function, file and line, inlined calls too, and the largest module compiles about 40 %
    # faster with GCC. The optimisation level stays the build's; our own code keeps full
    # debug information. Not in the clang sanitizer build, where it saves nothing.
    if(NOT ORVANTA_ASAN)
        target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
    endif()
    target_compile_definitions(${name}
        PUBLIC
            JUCE_WEB_BROWSER=0 JUCE_USE_CURL=0 JUCE_USE_FLAC=0 JUCE_USE_OGGVORBIS=0
            JUCE_DISPLAY_SPLASH_SCREEN=0 JUCE_REPORT_APP_USAGE=0
            JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 JUCE_STRICT_REFCOUNTEDPOINTER=1
            # failed jasserts print "JUCE Assertion failure" in optimised builds too, so tests see them
            JUCE_LOG_ASSERTIONS=1
            JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
    target_include_directories(${name} SYSTEM INTERFACE ${headers})
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
endfunction()
