@echo off
rem Opens .bik movies with the Lumerin.exe beside this script, for the current user only (no
rem administrator rights). The default that .bik had before is kept in Lumerin.bik, and
rem unassociate.cmd puts it back.
setlocal DisableDelayedExpansion
set "exe=%~dp0Lumerin.exe"
set "self=%~f0"
set "called=%~0"
set "ext=HKCU\Software\Classes\.bik"
set "type=HKCU\Software\Classes\Lumerin.bik"
rem Outside text (the folder's name, values read from the registry) is only ever expanded late,
rem so no character in it can start a command.
setlocal EnableDelayedExpansion
set code=1
if not exist "!exe!" goto noexe

set created=
reg query "%ext%" >nul 2>&1
if errorlevel 1 set created=1
rem The default of .bik: reg shows it after REG_SZ, behind a name that is one word in English and
rem two in some languages. A file type's name is one word; a default that is not set shows as
rem empty or as words in parentheses, and is no name to keep.
set previous=
for /f "tokens=1,2,3,4,*" %%a in ('reg query "%ext%" /ve 2^>nul') do if "%%b"=="REG_SZ" if "%%d"=="" set "previous=%%c"
for /f "tokens=1,2,3,4,*" %%a in ('reg query "%ext%" /ve 2^>nul') do if "%%c"=="REG_SZ" if "%%e"=="" set "previous=%%d"
rem Run again, associate.cmd finds its own name there and keeps what it kept the first time.
if /i "!previous!"=="Lumerin.bik" set previous=

reg add "%type%" /ve /d "Bink movie" /f >nul
if errorlevel 1 goto failed
reg add "%type%\DefaultIcon" /ve /d "\"!exe!\",0" /f >nul
if errorlevel 1 goto failed
reg add "%type%\shell\open\command" /ve /d "\"!exe!\" \"%%1\"" /f >nul
if errorlevel 1 goto failed
if not defined previous goto kept
reg add "%type%" /v PreviousDefault /d "!previous!" /f >nul
if errorlevel 1 goto failed
echo Kept the previous default of %ext%, !previous!, for unassociate.cmd.
:kept
rem Lets unassociate.cmd remove the .bik key too when this made it.
if not defined created goto written
reg add "%type%" /v CreatedExtensionKey /t REG_DWORD /d 1 /f >nul
if errorlevel 1 goto failed
:written
reg add "%ext%" /ve /d Lumerin.bik /f >nul
if errorlevel 1 goto failed
echo Wrote %type% with the open command:
echo     "!exe!" "%%1"
echo Set the default of %ext% to Lumerin.bik: .bik movies now open in Lumerin.
set code=0
goto end

:noexe
echo Lumerin.exe is not beside this script: "!exe!"
goto end

:failed
echo Could not write to the registry; nothing more was changed.

:end
rem Started from Explorer the script has a window of its own, which closes when it ends: it waits
rem for a key so that what it did can be read. Explorer names the script by its full path; typed
rem in a console it is named as typed, and that console stays open anyway.
if /i "!called!"=="!self!" pause
exit /b %code%
