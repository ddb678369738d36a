# Starts or stops the Wine session that the Windows tests run in.
#
# Starting brings up a persistent server and Wine's own services, with every
# standard stream on /dev/null: a service started later, by a test's run,
# would inherit that test's pipe and hold it open after the program is done.
cmake_minimum_required(VERSION 3.25)

# Ends the prefix's server, and with it Wine's services, and waits until it
# has gone.
macro(stop_server)
    execute_process(COMMAND ${WINESERVER} -k
        INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
    execute_process(COMMAND ${WINESERVER} -w
        INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
endmacro()

# Wine's settings (the prefix above all) come in the environment.
if(ACTION STREQUAL "start")
    # A server left over from a run that was cut short would refuse to
    # make way for a new one.
    stop_server()
    # The server needs the prefix's folder to exist; wineboot fills it.
    file(MAKE_DIRECTORY "$ENV{WINEPREFIX}")
    execute_process(COMMAND ${WINESERVER} -p
        INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
        RESULT_VARIABLE server)
    execute_process(COMMAND ${WINE} wineboot --init
        INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null
        RESULT_VARIABLE boot)
    if(NOT server EQUAL 0 OR NOT boot EQUAL 0)
        message(FATAL_ERROR "Wine did not start: wineserver ${server}, wineboot ${boot}")
    endif()
elseif(ACTION STREQUAL "stop")
    stop_server()
else()
    message(FATAL_ERROR "usage: cmake -DACTION=start|stop -DWINE=... -DWINESERVER=... -P wine_session.cmake")
endif()
